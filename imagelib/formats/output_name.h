// The name a written file is shown by. A caller that writes a file under another name (a
// temporary one, renamed when the write succeeded) tells the library the name its user gave,
// so that messages and the file's own contents (EPS titles, ...) carry that name.
#pragma once

#include "core/api.h"

DAXO_BEGIN_DECLS

// From now on a write to path shows shown instead, in messages and in what the writers put in
// the file; a write to a name made from path by changing its extension shows shown with that
// extension. A null or empty shown forgets the naming of path. Several paths may be named at
// once (one per write in progress). Keeps copies of both texts; a null path does nothing.
// Returns nothing.
void setOutputName_DAXO(const char* path, const char* shown);

// The name a write to path shows: the one set for it, else path itself. The text stays valid
// until the next call on the same thread. Returns library-owned text (or path, or null for a
// null path); never freed by the caller.
const char* outputName_DAXO(const char* path);

DAXO_END_DECLS
