// placeholder
#include "internal.h"
