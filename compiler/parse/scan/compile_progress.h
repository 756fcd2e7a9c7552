#pragma once
// Progress reports to the host while a source is scanned.

// Kind 1 with the current file and source line, unless the current token is the end of the source.
void UICompProgress();
// Kind 3: the current file is done; its lines join the job's running total.
void UICompDone();
