/* A tiny shared library for the tests of the library loader: one exported global that
   counts the calls, so that two loaded instances can be told apart. */
int gCounterCalls = 0;

int CounterIncrement(void) { return ++gCounterCalls; }
