/* A library that needs the counter library to load. Built without a run path to it,
   so the loader does not find that dependency and the library does not load. */
int CounterIncrement(void);

int DependentIncrement(void) { return CounterIncrement(); }
