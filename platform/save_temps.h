#pragma once
// The temporary files of saves in progress, removed when the process is stopped by SIGINT,
// SIGTERM or SIGHUP (the signal then takes its usual course).

// Installs the handlers once, for each of those signals whose disposition is still the default.
void LXInstallSaveTempCleanup();
// Remembers a path for removal; returns its slot (-1 when all slots are taken: then a signal
// leaves that file, and the next save beside it removes it as stale).
int LXRegisterSaveTemp(const char* path);
void LXUnregisterSaveTemp(int slot);
