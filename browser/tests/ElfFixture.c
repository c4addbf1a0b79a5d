/* A shared object with one known function and one known datum. */
int kel_elf_fixture_answer(int x) { return x * 6 + 7; }
int kel_elf_fixture_datum[16] = {42};
