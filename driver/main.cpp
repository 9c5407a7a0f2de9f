/*
 * Passes the arguments to runCommandLine and exits with the status it returns.
 */
#include "driver/Driver.h"

int main(int argc, char* argv[]) { return tarnwick::runCommandLine(argc, argv); }
