// Exports one function with C linkage that takes nothing and always returns zero.
extern "C" int orvisto_no_pkcs11_entry() { return 0; }
