// Generic linking: entering the symbols of input files and archive members into a link table.
