/* The small ELF files of the runtime suite: library b, library a (needing b) and a program
   (needing a), chosen by a definition. */
#if defined(FIXTURE_B)
int fixture_b(void) { return 2; }
#elif defined(FIXTURE_A)
int fixture_b(void);
int fixture_a(void) { return fixture_b() + 1; }
#else
int fixture_a(void);
int main(void) { return fixture_a() == 3 ? 0 : 1; }
#endif
