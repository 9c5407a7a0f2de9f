# bridge network: terminals with ids 1 and 4, five edges with p = 0.9
graph [
  node [ id 1 label "s" ]
  node [ id 2 label "a" ]
  node [ id 3 label "b" ]
  node [ id 4 label "t" ]
  edge [ source 1 target 2 p 0.9 ]
  edge [ source 1 target 3 p 0.9 ]
  edge [ source 2 target 3 p 0.9 ]
  edge [ source 2 target 4 p 0.9 ]
  edge [ source 3 target 4 p 0.9 ]
]
