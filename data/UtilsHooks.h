#pragma once
// Connects the utility module to the data layer: its band table and band
// rows come from the reference statements, its console debug level from the
// data module, and every log opening rebuilds its enabled bands.
class TdmUtils;

// Called once at start-up with the module that lives until the program ends.
void InstallDataHooks(TdmUtils *utils);
