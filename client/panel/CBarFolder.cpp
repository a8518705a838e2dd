#include "client/panel/CBarFolder.h"

#include "platform/codepage/Codepage.h"

CBarItem CBarItem::Make(int image, std::string_view label, std::string_view target)
{
    CBarItem item;
    item.image = image;
    item.label = BoundLabel(label);
    item.target = target;
    item.workingDir = target;
    return item;
}

std::string_view CBarItem::CutLabel(std::string_view label)
{
    return cp936::CutToBytes(label, kMaxLabel);
}
