#include "client/panel/CBarFolder.h"

#include "platform/codepage/Codepage.h"

CBarItem CBarItem::Make(int image, std::string_view label, std::string target)
{
    CBarItem item;
    item.image = image;
    item.label = BoundLabel(label);
    item.workingDir = target;
    item.target = std::move(target);
    return item;
}

std::string CBarItem::BoundLabel(std::string_view label)
{
    return std::string(cp936::CutToBytes(label, kMaxLabel));
}
