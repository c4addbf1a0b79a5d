// KelDocLatin: a header written in Latin-1: café.
