#include <UIKit/NSTextStorage.h>

#include <UIKit/NSLayoutManager.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include <algorithm>

OBJC_REGISTER_CLASS(NSTextStorage)

NSTextStorage::NSTextStorage()
    : m_contents(NSMutableAttributedString::create(NSSTR("")))
{
}

NSTextStorage::NSTextStorage(const NSAttributedString* string)
    : m_contents(string ? NSMutableAttributedString::create(string) : NSMutableAttributedString::create(NSSTR("")))
{
}

NSTextStorage::~NSTextStorage()
{
    for (auto& layoutManager : m_layoutManagers)
        layoutManager->setTextStorage(nullptr);
}

Ref<NSString> NSTextStorage::string() const
{
    return m_contents->string();
}

Ref<NSDictionary> NSTextStorage::attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const
{
    return m_contents->attributesAtIndex(index, effectiveRange);
}

NSUInteger NSTextStorage::length() const
{
    return m_contents->length();
}

void NSTextStorage::replaceCharactersInRange(NSRange range, NSString* string)
{
    m_contents->replaceCharactersInRange(range, string);
    edited();
}

void NSTextStorage::setAttributes(NSDictionary* attributes, NSRange range)
{
    m_contents->setAttributes(attributes, range);
    edited();
}

void NSTextStorage::beginEditing()
{
    ++m_editingDepth;
}

void NSTextStorage::endEditing()
{
    if (m_editingDepth > 0 && !--m_editingDepth && m_wasEdited)
        edited();
}

void NSTextStorage::edited()
{
    m_wasEdited = true;
    if (m_editingDepth)
        return;
    m_wasEdited = false;
    for (auto& layoutManager : m_layoutManagers)
        layoutManager->invalidateLayout();
}

std::vector<Ref<NSLayoutManager>> NSTextStorage::layoutManagers() const
{
    return m_layoutManagers;
}

void NSTextStorage::addLayoutManager(NSLayoutManager* layoutManager)
{
    if (!layoutManager)
        return;
    if (Ref<NSTextStorage> previous = layoutManager->textStorage(); previous && previous.get() != this)
        previous->removeLayoutManager(layoutManager);
    auto isIt = [&](const Ref<NSLayoutManager>& kept) { return kept.get() == layoutManager; };
    if (std::find_if(m_layoutManagers.begin(), m_layoutManagers.end(), isIt) == m_layoutManagers.end())
        m_layoutManagers.push_back(Ref<NSLayoutManager>(layoutManager));
    layoutManager->setTextStorage(this);
}

void NSTextStorage::removeLayoutManager(NSLayoutManager* layoutManager)
{
    auto found = std::find_if(m_layoutManagers.begin(), m_layoutManagers.end(), [&](const Ref<NSLayoutManager>& kept) { return kept.get() == layoutManager; });
    if (found == m_layoutManagers.end())
        return;
    Ref<NSLayoutManager> kept = *found;
    m_layoutManagers.erase(found);
    kept->setTextStorage(nullptr);
}
