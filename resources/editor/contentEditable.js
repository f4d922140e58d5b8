// Makes the document in the frame "document" editable and offers the editing commands of the toolbar:
//     cmnd(name, value)   runs one editing command (value null or a text) on the document's selection
//     documentHtml()      the document as it now stands, as the text of a file encoded in UTF-8
'use strict';

function editorFrame() {
    return document.getElementById('document');
}

function editedDocument() {
    var frame = editorFrame();
    try {
        return frame ? frame.contentDocument : null;
    } catch (e) {
        return null;
    }
}

function editorDocumentLoaded() {
    var doc = editedDocument();
    if (doc && doc.designMode !== 'on')
        doc.designMode = 'on';
}

// Steps the HTML font size (1 to 7) of the selection; the browser has no command of its own for it.
function stepFontSize(doc, step) {
    var size = parseInt(doc.queryCommandValue('fontSize'), 10);
    if (isNaN(size))
        size = 3;
    return doc.execCommand('fontSize', false, String(Math.min(7, Math.max(1, size + step))));
}

function cmnd(name, value) {
    var doc = editedDocument();
    if (!doc)
        return false;
    editorDocumentLoaded();
    var done;
    switch (String(name).toLowerCase()) {
    case 'increasefontsize':
        done = stepFontSize(doc, 1);
        break;
    case 'decreasefontsize':
        done = stepFontSize(doc, -1);
        break;
    default:
        done = doc.execCommand(name, false, value === null ? null : String(value));
    }
    var frame = editorFrame();
    if (frame && frame.contentWindow)
        frame.contentWindow.focus();
    return done;
}

function doctypeText(doctype) {
    if (!doctype)
        return '';
    var text = '<!DOCTYPE ' + doctype.name;
    if (doctype.publicId)
        text += ' PUBLIC "' + doctype.publicId + '"';
    if (doctype.systemId)
        text += (doctype.publicId ? ' "' : ' SYSTEM "') + doctype.systemId + '"';
    return text + '>\r\n';
}

function documentHtml() {
    var doc = editedDocument();
    if (!doc || !doc.documentElement)
        return '';
    // The text is stored as UTF-8 whatever the file was read as, so its own declaration must say so.
    var copy = doc.documentElement.cloneNode(true);
    var metas = copy.getElementsByTagName('meta');
    for (var i = 0; i < metas.length; ++i) {
        var meta = metas[i];
        if (meta.hasAttribute('charset') && meta.getAttribute('charset').toLowerCase() !== 'utf-8')
            meta.setAttribute('charset', 'utf-8');
        var equiv = (meta.getAttribute('http-equiv') || '').toLowerCase();
        var content = meta.getAttribute('content') || '';
        if (equiv === 'content-type' && !/charset\s*=\s*utf-8/i.test(content))
            meta.setAttribute('content', 'text/html; charset=utf-8');
    }
    return doctypeText(doc.doctype) + copy.outerHTML;
}
