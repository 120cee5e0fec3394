// A stand-in for the notation program's file reader, for tests: `source` names a file, `read` answers its
// whole text ("" when it cannot be read, as the real one does), `homePath` the user's home folder. It
// reads through a synchronous local XMLHttpRequest, which the test allows with QML_XHR_ALLOW_FILE_READ.
import QtQuick 2.15

QtObject {
    property string source

    function read() {
        var xhr = new XMLHttpRequest();
        try {
            xhr.open("GET", "file://" + source, false);
            xhr.send();
        } catch (e) {
            return "";
        }
        return xhr.status === 200 ? xhr.responseText : "";
    }

    function homePath() {
        return "/nonexistent-home";
    }
}
