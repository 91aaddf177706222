// Generic final link: output symbols, output relocations and section contents from link orders.
