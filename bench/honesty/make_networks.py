#!/usr/bin/env python3
"""Writes the networks of the statistical checks' study into the folder given (default: this script's).

heavy.txt is the dodecahedron with the structure the preparation removes and --no-reduce keeps: a tree
hanging from every node, a component with no terminal, and series chains in place of some edges. Its
unreliability is that of the dodecahedron with the chains' combined probabilities (the exact evaluator
gives it); sampled as read, its per-sample values are heavy-tailed.
"""
import os
import sys


def dodecahedron_edges():
    # The generalized Petersen graph GP(10, 2): outer cycle u_i = i + 1, spokes to v_i = i + 11, inner
    # edges v_i - v_(i+2).
    edges = []
    for i in range(10):
        edges.append((i + 1, (i + 1) % 10 + 1))
        edges.append((i + 1, i + 11))
    for i in range(10):
        edges.append((i + 11, (i + 2) % 10 + 11))
    return edges


def write(path, comment, terminals, edges):
    with open(path, "w") as out:
        for line in comment:
            out.write("c " + line + "\n")
        out.write("T " + " ".join(str(t) for t in terminals) + "\n")
        for u, v, p in edges:
            out.write(f"e {u} {v} {p}\n")


def heavy(q):
    p = 1.0 - q
    edges = []
    next_node = 21
    for k, (u, v) in enumerate(dodecahedron_edges()):
        if k % 3 == 0:
            # A series chain of three edges in place of the edge.
            a, b = next_node, next_node + 1
            next_node += 2
            edges += [(u, a, p), (a, b, p), (b, v, p)]
        else:
            edges.append((u, v, p))
    # A binary tree of depth 2 (6 edges) hanging from every node of the core.
    for root in range(1, 21):
        level = [root]
        for _ in range(2):
            children = []
            for parent in level:
                for _ in range(2):
                    edges.append((parent, next_node, p))
                    children.append(next_node)
                    next_node += 1
            level = children
    # A 5 x 5 grid with no terminal.
    base = next_node
    for r in range(5):
        for c in range(5):
            n = base + 5 * r + c
            if c < 4:
                edges.append((n, n + 1, p))
            if r < 4:
                edges.append((n, n + 5, p))
    return edges


def heavy_small(q):
    # The bridge (terminals 1 and 4) with its edge 2-3 a chain of two, a binary tree of depth 2 hanging
    # from each of its nodes and a 4 x 4 grid with no terminal: cheap to sample, as heavy-tailed.
    p = 1.0 - q
    pairs = [(1, 2), (1, 3), (2, 4), (3, 4), (2, 5), (5, 3)]
    next_node = 6
    for root in range(1, 5):
        level = [root]
        for _ in range(2):
            children = []
            for parent in level:
                for _ in range(2):
                    pairs.append((parent, next_node))
                    children.append(next_node)
                    next_node += 1
            level = children
    base = next_node
    for r in range(4):
        for c in range(4):
            n = base + 4 * r + c
            if c < 3:
                pairs.append((n, n + 1))
            if r < 3:
                pairs.append((n, n + 4))
    return [(u, v, p) for u, v in pairs]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "heavy.txt"),
          ["dodecahedron with dangling trees, a terminal-free 5 x 5 grid and series chains; q = 0.01",
           "heavy-tailed when sampled with --no-reduce"], [1, 6], heavy(0.01))
    write(os.path.join(folder, "heavy-small.txt"),
          ["bridge with a series chain, dangling trees and a terminal-free 4 x 4 grid; q = 0.001",
           "heavy-tailed when sampled with --no-reduce, and cheap enough for studies of stopped runs"], [1, 4],
          heavy_small(0.001))


if __name__ == "__main__":
    main()
