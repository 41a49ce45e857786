#include "keydb/key_error.h"
