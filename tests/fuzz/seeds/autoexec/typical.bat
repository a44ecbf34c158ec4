@ECHO OFF
PATH C:\DOS;C:\BIN
SET LETTRIUM=C:\OLD
set lettrium=d:\x
PROMPT $P$G
