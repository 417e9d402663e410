// own_copy_<n>(): which definition of one inline function this MEX file runs.
// The same source is built twice with different definitions (OWN_COPY=1 and
// 2), as the threaded and the plain build of a plug-in define the shared
// helpers differently. Octave loads MEX files into one global symbol scope:
// unless each file binds its calls to its own definitions (-Wl,-Bsymbolic, as
// mkoctfile links), the file loaded second calls the first one's copy, and a
// `clear` of the first leaves the second calling freed code.
#include "mex.h"

namespace probe {
#if defined(__GNUC__)
__attribute__((noinline))  // a call through the symbol table, as for any helper not inlined
#endif
inline double
whichCopy() {
  return OWN_COPY;
}
}  // namespace probe

void mexFunction(int, mxArray* plhs[], int, const mxArray*[]) { plhs[0] = mxCreateDoubleScalar(probe::whichCopy()); }
