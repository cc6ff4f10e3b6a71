// Demo QR-code component: a placeholder script.
function makeQrCode(text) { return "qr:" + text; }
