// Device tests of the family (being written).
