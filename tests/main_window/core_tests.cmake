# size rules and writer tests
