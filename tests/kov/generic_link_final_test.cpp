// Tests of the generic final link: output symbols, fills, relocation link orders, link-once and excluded sections.
