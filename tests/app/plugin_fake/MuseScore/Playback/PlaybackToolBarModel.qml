// A stand-in for the notation program's playback toolbar model, for tests: `playTime` as the toolbar's
// clock (a Date whose time of day is the position), `items` whose second entry shows the pause symbol
// while playing, and `handleMenuItem` toggling play on that entry. The test moves the transport through
// `startAt(seconds)` and `stop()`; while playing, the position follows the wall clock.
import QtQuick 2.15

Item {
    id: model
    property bool playing: false
    property real position: 0 // seconds
    property real startedMs: 0
    property real startedAt: 0
    property bool loaded: false
    property var playTime: clockOf(0)
    readonly property int pauseIcon: 62409
    readonly property int playIcon: 62408
    property var items: [{ id: "rewind", icon: 0 }, { id: "play", icon: playing ? pauseIcon : playIcon }]

    function load() { loaded = true; }

    function clockOf(seconds) {
        var ms = Math.round(seconds * 1000);
        return new Date(2000, 0, 1, Math.floor(ms / 3600000), Math.floor(ms / 60000) % 60,
                        Math.floor(ms / 1000) % 60, ms % 1000);
    }

    function now() {
        return playing ? startedAt + (Date.now() - startedMs) / 1000 : position;
    }

    function startAt(seconds) {
        position = seconds;
        startedAt = seconds;
        startedMs = Date.now();
        playing = true;
        playTime = clockOf(seconds);
    }

    function stop() {
        position = now();
        playing = false;
        playTime = clockOf(position);
    }

    function handleMenuItem(id) {
        if (id !== "play") throw new Error("unknown item " + id);
        if (playing) stop(); else startAt(position);
    }

    Timer {
        interval: 5
        repeat: true
        running: model.playing
        onTriggered: model.playTime = model.clockOf(model.now())
    }
}
