// Finding what a page shows: visible items by their text or object name, under an item or a popup.

function _children(item) {
    // A popup (dialog, menu) keeps its content outside the item tree.
    if (item.opened !== undefined && item.children === undefined)
        return [item.header, item.contentItem, item.footer].filter((x) => x)
    const found = []
    for (let i = 0; i < item.children.length; ++i)
        found.push(item.children[i])
    return found
}

function findAll(item, predicate, found) {
    found = found || []
    if (!item)
        return found
    if (predicate(item))
        found.push(item)
    const children = _children(item)
    for (let i = 0; i < children.length; ++i)
        findAll(children[i], predicate, found)
    return found
}

// The visible item whose text is `text`, or null.
function findText(item, text) {
    const found = findAll(item, (x) => x.text === text && x.visible === true)
    return found.length > 0 ? found[0] : null
}

function findNamed(item, name) {
    const found = findAll(item, (x) => x.objectName === name)
    return found.length > 0 ? found[0] : null
}
