// The I/O layer library target (filled by the registry and the load/save components).
