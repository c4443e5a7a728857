#pragma once
// Read access to the sector reader's family detection, for tests and for the
// parts that report which path a read takes.

bool IORoutinesIsNT();
bool IORoutinesIsOSR2();
