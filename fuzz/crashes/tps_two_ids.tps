LM=2
1 2
3 4
ID=a
ID=b
LM=2
5 6
7 8
ID=c
