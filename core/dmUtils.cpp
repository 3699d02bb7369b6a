/*
 * Holds the global instance pointer, which construction does not set.
 */
#include "core/dmUtils.h"

TdmUtils *dmUtils = nullptr;

TdmUtils::TdmUtils(QObject *owner) : QObject(owner) {}

TdmUtils::~TdmUtils()
{
    // Destroying another instance leaves it intact.
    if (dmUtils == this)
        dmUtils = nullptr;
}
