#include "common/text_box.h"
// Implemented by the common helpers.
