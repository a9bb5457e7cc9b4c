LM=1
1 2
ID=a
3 4
