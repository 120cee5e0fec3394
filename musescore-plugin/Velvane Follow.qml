//==============================================================================
//  Velvane Follow: MuseScore Studio companion plugin for Velvane
//
//  Lets MuseScore lead: press play here and Velvane's picture rolls in step.
//  Velvane can also start and stop playback here and write the tempo and
//  meter markings it worked out into this score.
//
//  Install by hand:
//    1. Copy this file into your MuseScore Plugins folder:
//         Windows: %USERPROFILE%\Documents\MuseScore4\Plugins
//         macOS:   ~/Documents/MuseScore4/Plugins
//    2. In MuseScore, open Home → Plugins and enable "Velvane Follow".
//    3. Run it from the Plugins menu and keep its window open.
//    4. In Velvane, switch on "⇅ follow" in the transport.
//
//  The link is loopback only (127.0.0.1): nothing leaves this computer. Velvane
//  and this plugin prove themselves to each other with a secret that Velvane
//  writes, readable by you alone, into its settings folder each time
//  "⇅ follow" is switched on; a web page or another user's program cannot
//  read it, so it can neither steer Velvane nor pose as it.
//==============================================================================

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import MuseScore 3.0

MuseScore {
    id: root
    version: "1.0"
    title: "Velvane Follow"
    description: "Streams playback position to Velvane (localhost) so its picture follows MuseScore."
    pluginType: "dialog"
    categoryCode: "playback"
    requiresScore: false
    width: 340
    height: 150

    property var playbackModel: null
    property bool wasPlaying: false
    property real lastSentSeconds: -1
    property bool reachable: false
    property string status: "starting…"
    property string host: "http://127.0.0.1:7391"
    property int heartbeat: 0
    property string applyStatus: ""
    // Velvane's follow token file, found from the home folder (a plugin cannot read the environment);
    // its first line is sent with every report, its second must come back with every answer.
    property string tokenFile: ""
    property string token: ""
    property string proof: ""

    FileIO {
        id: tokenReader
    }

    Component.onCompleted: {
        if (tokenFile === "") tokenFile = defaultTokenFile();
        try {
            playbackModel = Qt.createQmlObject("import MuseScore.Playback 1.0\nPlaybackToolBarModel {}",
                                               root, "velvanePlaybackModel");
            playbackModel.load();
            status = "watching MuseScore playback…";
        } catch (e) {
            playbackModel = null;
            status = "This MuseScore version doesn't expose the playback model (needs 4.4+): " + e;
        }
    }

    function defaultTokenFile() {
        var home = tokenReader.homePath();
        if (Qt.platform.os === "osx") return home + "/Library/Application Support/com.quillfen.velvane/follow-token";
        return home + "/.config/com.quillfen.velvane/follow-token";
    }

    // Reads both tokens; an unreadable or malformed file leaves neither.
    function readToken() {
        tokenReader.source = tokenFile;
        var lines = String(tokenReader.read()).split("\n");
        var hex = /^[0-9a-f]{64}$/;
        var ok = lines.length >= 2 && hex.test(lines[0]) && hex.test(lines[1]);
        token = ok ? lines[0] : "";
        proof = ok ? lines[1] : "";
        return ok;
    }

    function positionSeconds() {
        var t = playbackModel ? playbackModel.playTime : null;
        if (!t) return 0;
        return t.getHours() * 3600 + t.getMinutes() * 60 + t.getSeconds() + t.getMilliseconds() / 1000;
    }

    // The toolbar's second item shows the pause symbol (62409) while playing.
    function isPlaying() {
        if (!playbackModel) return false;
        var items = playbackModel.items;
        return !!items && items.length >= 2 && items[1].icon == 62409;
    }

    function roundHalfUp(x) {
        return Math.floor(x + 0.5);
    }

    Timer {
        id: reportTimer
        interval: 100
        repeat: true
        running: true
        onTriggered: root.tick()
    }

    // Every tick while playing; while parked, on a change and otherwise every third tick (about
    // 300 ms), which keeps commands flowing to a stopped score.
    function tick() {
        if (!playbackModel) return;
        var playing = isPlaying();
        var position = positionSeconds();
        heartbeat = (heartbeat + 1) % 3;
        if (playing || playing !== wasPlaying || Math.abs(position - lastSentSeconds) > 0.02 || heartbeat === 0) {
            sendReport(playing, position);
            lastSentSeconds = position;
            wasPlaying = playing;
        }
    }

    function sendReport(playing, position) {
        if (token === "" && !readToken()) {
            reachable = false;
            status = "Velvane not reachable: no follow token at " + tokenFile + ". Is “⇅ follow” switched on there?";
            return;
        }
        var xhr = new XMLHttpRequest();
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE) return;
            if (xhr.status === 200 && xhr.getResponseHeader("X-Velvane-Proof") !== proof) {
                // Something else holds Velvane's port: never obey it. The tokens are read again in case
                // Velvane has since started anew.
                token = "";
                reachable = false;
                status = "Something other than Velvane answers on its port; its commands are ignored.";
            } else if (xhr.status === 200) {
                reachable = true;
                status = (playing ? "▶ following at " : "⏸ parked at ") + position.toFixed(2) + " s";
                handleAnswer(xhr.responseText);
            } else {
                // Refused (403): Velvane has started anew with other tokens, read them again next time.
                if (xhr.status === 403) token = "";
                reachable = false;
                status = "Velvane not reachable. Is “⇅ follow” switched on there?";
            }
        };
        xhr.open("GET", host + "/transport?playing=" + (playing ? 1 : 0) + "&seconds=" + position.toFixed(3) + "&v=3");
        xhr.setRequestHeader("X-Velvane", "1");
        xhr.setRequestHeader("X-Velvane-Token", token);
        xhr.send();
    }

    function handleAnswer(body) {
        var message;
        try {
            message = JSON.parse(body === "" ? "{}" : body);
        } catch (e) {
            return;
        }
        if (!message) return;
        var playing = isPlaying();
        if ((message.command === "play" && !playing) || (message.command === "stop" && playing))
            togglePlayback();
        else if (message.command === "apply")
            applyEdit(message);
    }

    // MuseScore has one play/pause toggle; the routes to it differ between versions.
    function togglePlayback() {
        var was = isPlaying();
        var items = playbackModel ? playbackModel.items : null;
        if (items && items.length > 1 && items[1].id) {
            try {
                playbackModel.handleMenuItem(items[1].id);
                status = "⇆ toggled playback (toolbar)";
                return;
            } catch (e) {
            }
        }
        try {
            cmd("play");
            status = "⇆ toggled playback (cmd)";
            return;
        } catch (e) {
        }
        try {
            cmd("undo-redo-toggle-play");
            status = "⇆ toggled playback (action)";
            return;
        } catch (e) {
        }
        status = "Velvane asked to " + (was ? "stop" : "play") + " but this MuseScore refuses all transport commands";
    }

    // A cursor at the start of measure `bar` (1 = the score's first), or null past the score's end.
    function cursorAtBar(bar) {
        var cursor = curScore.newCursor();
        cursor.rewind(0); // the score's start
        for (var i = 1; i < bar; ++i) {
            if (!cursor.nextMeasure()) return null;
        }
        return cursor;
    }

    function addTempoText(cursor, qpm) {
        var marking = newElement(Element.TEMPO_TEXT);
        marking.tempo = qpm / 60; // quarter notes per second
        marking.followText = true;
        marking.text = "<sym>metNoteQuarterUp</sym> = " + roundHalfUp(qpm);
        cursor.add(marking);
    }

    // Writes one marking as one undoable step, then saves so Velvane's score watcher re-reads it.
    function applyEdit(c) {
        var kind = c.kind;
        var bar = c.bar;
        applyStatus = "apply: got " + kind + " @bar " + bar + "…";
        if (!curScore) {
            applyStatus = "apply: NO SCORE OPEN in MuseScore";
            return;
        }
        var beatUnit = c.beatUnit ? c.beatUnit : 4;
        var qpm = c.bpm !== undefined ? c.bpm * 4 / beatUnit : 0;
        var step = "start";
        var open = false;
        var done = "";
        try {
            curScore.startCmd();
            open = true;
            step = "select bar " + bar;
            var cursor = cursorAtBar(bar);
            if (!cursor) {
                open = false;
                curScore.endCmd(true);
                applyStatus = "apply: bar " + bar + " is past the score end";
                return;
            }
            if (kind === "meter") {
                step = "make timesig";
                var timesig = newElement(Element.TIMESIG);
                step = "set " + c.numerator + "/" + c.denominator;
                timesig.timesig = fraction(c.numerator, c.denominator);
                step = "add to score";
                cursor.add(timesig);
                done = "✓ applied " + c.numerator + "/" + c.denominator + " at bar " + bar;
            } else if (kind === "tempo") {
                step = "make tempo text";
                var marking = newElement(Element.TEMPO_TEXT);
                marking.tempo = qpm / 60;
                marking.followText = true;
                marking.text = "<sym>metNoteQuarterUp</sym> = " + roundHalfUp(qpm);
                step = "add tempo";
                cursor.add(marking);
                done = "✓ applied tempo " + roundHalfUp(qpm) + " at bar " + bar;
            } else if (kind === "ramp") {
                step = "select ramp range";
                var endCursor = cursorAtBar(c.endBar);
                var accel = c.endBpm > c.bpm;
                var word = accel ? "accel." : "rit.";
                var line = false;
                try {
                    var ramp = newElement(Element.GRADUAL_TEMPO_CHANGE);
                    if (ramp && endCursor && curScore.selection && curScore.selection.selectRange) {
                        step = "range-select bars " + bar + "–" + c.endBar;
                        curScore.selection.selectRange(cursor.segment.tick, endCursor.segment.tick, cursor.staffIdx,
                                                       cursor.staffIdx + 1);
                        step = "configure ramp";
                        ramp.tempoChangeType = accel ? 0 : 1;
                        ramp.beginText = word;
                        step = "add ramp spanner";
                        cursor.add(ramp);
                        line = true;
                    }
                } catch (e) {
                    line = false;
                }
                if (!line) {
                    step = "ramp fallback (word + target)";
                    var words = newElement(Element.STAFF_TEXT);
                    words.text = word;
                    cursor.add(words);
                }
                if (endCursor) addTempoText(endCursor, c.endBpm * 4 / beatUnit);
                done = "✓ applied " + word + " bars " + bar + "–" + c.endBar + (line ? " (line)" : " (word)");
            } else {
                open = false;
                curScore.endCmd(true);
                applyStatus = "apply: unknown kind " + kind;
                return;
            }
            open = false;
            curScore.endCmd();
            cmd("file-save");
            applyStatus = done;
        } catch (e) {
            if (open) {
                try {
                    curScore.endCmd(true);
                } catch (ignored) {
                }
            }
            applyStatus = "apply FAILED at [" + step + "]: " + e;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 6

        Label {
            text: "Velvane Follow · v3"
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: root.status
            wrapMode: Text.Wrap
            color: root.reachable ? "#4caf7d" : palette.text
        }
        Label {
            Layout.fillWidth: true
            visible: root.applyStatus !== ""
            text: root.applyStatus
            wrapMode: Text.Wrap
            color: root.applyStatus.indexOf("FAILED") >= 0 ? "#c0392b" : "#f5a623"
        }
        Label {
            text: "Keep this window open. Press play in MuseScore.\nVelvane's picture follows."
            opacity: 0.65
            font.pixelSize: 12
        }
    }
}
