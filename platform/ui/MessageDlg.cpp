#include "platform/ui/MessageDlg.h"
