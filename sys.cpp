#include "sys.h"

#include "system/system.h"

namespace vorn {

void main() {
  TARQinit();
  ende(0);
}

}  // namespace vorn
