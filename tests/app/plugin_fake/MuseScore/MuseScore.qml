// A stand-in for the notation program's plugin base type, for tests: the plugin's properties, and the
// global calls a plugin makes (`curScore`, `cmd`, `newElement`, `fraction`) recorded in `calls` as plain
// lines the test reads. The score has `measures` bars; a cursor past the last one is refused as the real
// one is (nextMeasure answers false).
import QtQuick 2.15

Item {
    id: base
    property string version
    property string title
    property string description
    property string pluginType
    property string categoryCode
    property bool requiresScore: true

    property var calls: []
    property int measures: 32
    // What `cmd` refuses (by name); a refused command throws as the real one does.
    property var refusedCommands: []
    property var curScore: makeScore()

    function record(line) {
        var next = calls.slice();
        next.push(line);
        calls = next;
    }

    function cmd(name) {
        if (refusedCommands.indexOf(name) >= 0) throw new Error("unknown command " + name);
        record("cmd " + name);
    }

    function typeName(type) {
        switch (type) {
        case Element.TIMESIG: return "TIMESIG";
        case Element.TEMPO_TEXT: return "TEMPO_TEXT";
        case Element.STAFF_TEXT: return "STAFF_TEXT";
        case Element.GRADUAL_TEMPO_CHANGE: return "GRADUAL_TEMPO_CHANGE";
        }
        return "UNKNOWN";
    }

    function newElement(type) {
        record("newElement " + typeName(type));
        return { kind: typeName(type) };
    }

    function fraction(numerator, denominator) {
        return { numerator: numerator, denominator: denominator };
    }

    function describe(element) {
        var parts = [element.kind];
        if (element.timesig) parts.push("timesig=" + element.timesig.numerator + "/" + element.timesig.denominator);
        if (element.tempo !== undefined) parts.push("tempo=" + element.tempo.toFixed(4));
        if (element.followText !== undefined) parts.push("followText=" + element.followText);
        if (element.tempoChangeType !== undefined) parts.push("tempoChangeType=" + element.tempoChangeType);
        if (element.beginText !== undefined) parts.push("beginText=" + element.beginText);
        if (element.text !== undefined) parts.push("text=" + element.text);
        return parts.join(" ");
    }

    function makeCursor() {
        var cursor = {
            bar: 1,
            staffIdx: 0,
            segment: { tick: 0 },
            rewind: function(mode) { cursor.bar = 1; cursor.segment = { tick: 0 }; },
            nextMeasure: function() {
                if (cursor.bar >= base.measures) return false;
                cursor.bar += 1;
                cursor.segment = { tick: (cursor.bar - 1) * 1920 };
                return true;
            },
            add: function(element) { base.record("add bar " + cursor.bar + " " + base.describe(element)); }
        };
        return cursor;
    }

    function makeScore() {
        return {
            newCursor: function() { return base.makeCursor(); },
            startCmd: function() { base.record("startCmd"); },
            endCmd: function(rollback) { base.record(rollback ? "endCmd rollback" : "endCmd"); },
            selection: {
                selectRange: function(startTick, endTick, startStaff, endStaff) {
                    base.record("selectRange " + startTick + " " + endTick + " " + startStaff + " " + endStaff);
                }
            }
        };
    }
}
