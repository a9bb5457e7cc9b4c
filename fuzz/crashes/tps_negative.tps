LM=-5
ID=a
