SET TEMP=C:\TEMP
LH MOUSESET LETTRIUM=trailing after end of file
