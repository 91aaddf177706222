// Tests of entering symbols into a link table: the resolution table, commons, indirect and warning symbols, archives.
