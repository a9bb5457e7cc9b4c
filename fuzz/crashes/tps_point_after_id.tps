LM=2
1 2
ID=a
3 4
LM=2
ID=b
5 6
7 8
