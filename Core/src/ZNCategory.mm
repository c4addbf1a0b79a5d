// being written
extern "C" void ZNInit_Protocols(void) {}
