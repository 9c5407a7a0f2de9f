#!/usr/bin/env python3
"""Writes the example and benchmark networks (examples/, bench/networks/). Run from the project root."""
from collections import deque
import os


def write(path, comment, terminals, edges, p):
    with open(path, "w") as out:
        for line in comment:
            out.write("c " + line + "\n")
        out.write("T " + " ".join(str(t) for t in terminals) + "\n")
        for u, v in edges:
            out.write(f"e {u} {v} {p}\n")


def dodecahedron():
    # The dodecahedron as the generalized Petersen graph GP(10, 2): outer 10-cycle u0..u9, spokes
    # u_i - v_i, inner edges v_i - v_(i+2). Nodes u_i = i + 1, v_i = i + 11.
    edges = []
    for i in range(10):
        edges.append((i + 1, (i + 1) % 10 + 1))
        edges.append((i + 1, i + 11))
    for i in range(10):
        edges.append((i + 11, (i + 2) % 10 + 11))
    assert len(edges) == 30, len(edges)
    adj = {v: set() for v in range(1, 21)}
    for u, v in edges:
        adj[u].add(v)
        adj[v].add(u)
    assert all(len(n) == 3 for n in adj.values())
    dist = {1: 0}
    queue = deque([1])
    while queue:
        u = queue.popleft()
        for w in adj[u]:
            if w not in dist:
                dist[w] = dist[u] + 1
                queue.append(w)
    far = max(dist, key=dist.get)
    assert dist[far] == 5
    return edges, [1, far]


def grid(rows, cols):
    edges = []
    for r in range(rows):
        for c in range(cols):
            v = r * cols + c + 1
            if c + 1 < cols:
                edges.append((v, v + 1))
            if r + 1 < rows:
                edges.append((v, v + cols))
    return edges, [1, rows * cols]


def main():
    os.makedirs("examples", exist_ok=True)
    os.makedirs("bench/networks", exist_ok=True)
    bridge = [(1, 2), (1, 3), (2, 3), (2, 4), (3, 4)]
    write("examples/bridge.txt", ["bridge network with two terminals",
                                  "every edge works with probability 0.9; exact unreliability 0.02152"],
          [1, 4], bridge, 0.9)
    edges, terminals = dodecahedron()
    write("examples/dodecahedron.txt", ["dodecahedron: 20 nodes, 30 edges, two antipodal terminals",
                                        "every edge works with probability 0.9"], terminals, edges, 0.9)
    write("bench/networks/dodecahedron-q1e-3.txt", ["dodecahedron, two antipodal terminals",
                                                    "every edge fails with probability 1e-3"],
          terminals, edges, 0.999)
    for n in (30, 100):
        edges, terminals = grid(n, n)
        write(f"bench/networks/grid{n}x{n}-q1e-3.txt",
              [f"{n} x {n} grid, terminals at opposite corners", "every edge fails with probability 1e-3"],
              terminals, edges, 0.999)


if __name__ == "__main__":
    main()
