#include "platform/db/DatabaseError.h"
