#include "sys.h"

#include "system/dpmi.h"

namespace vorn {

void main() { dpmi::exit(0); }

}  // namespace vorn
