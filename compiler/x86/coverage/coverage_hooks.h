#pragma once
// Code coverage joins the front end, the unit's end and the link at the library's start (x86
// build): the probe before each body's statements, the statement parser's probes, each unit's
// module record, the probe table kept with the unit, and the library's name and update by the
// image writer.

void InstallCoverage();
