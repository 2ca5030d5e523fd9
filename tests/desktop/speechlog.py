"""A speech server for Orca that speaks nothing and writes every utterance to a file.

Orca loads it by module name (settings "speechServerFactory": "speechlog", this folder on
PYTHONPATH). Each line of $LAMPOMER_SPEECH_LOG is the time in seconds since the epoch, a tab,
and what Orca said: "say TEXT", "char C", "key NAME", or "stop" where speech is cut short.

    python3 speechlog.py ORCA-ARGS...   starts Orca, also where another Orca of the same user
                                        runs (Orca itself refuses to)
"""
import os
import time

from orca import speechserver


def _log(kind, text=""):
    path = os.environ.get("LAMPOMER_SPEECH_LOG")
    if not path:
        return
    text = " ".join(str(text).split())
    with open(path, "a", encoding="utf-8") as f:
        f.write(f"{time.time():.3f}\t{kind} {text}".rstrip() + "\n")


class SpeechServer(speechserver.SpeechServer):
    _server = None

    @staticmethod
    def getFactoryName():
        return "speech log"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._server = None

    def getInfo(self):
        return ["speech log", "speechlog"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            _log("say", text)

    def speakCharacter(self, character, acss=None):
        _log("char", character)

    def speakKeyEvent(self, event, acss=None):
        _log("key", getattr(event, "event_string", event))

    def sayAll(self, utteranceIterator, progressCallback):
        for context, _acss in utteranceIterator:
            _log("say", context.utterance)

    def stop(self):
        _log("stop")


if __name__ == "__main__":
    # Orca as /usr/bin/orca starts it, but beside other Orcas of the same user (a reader of
    # the desktop session, another test): ours has an accessibility bus of its own.
    import importlib.machinery
    import importlib.util
    import sys

    loader = importlib.machinery.SourceFileLoader("orca_launcher", "/usr/bin/orca")
    module_spec = importlib.util.spec_from_loader("orca_launcher", loader)
    launcher = importlib.util.module_from_spec(module_spec)
    loader.exec_module(launcher)
    launcher.otherOrcas = lambda: []
    sys.argv[0] = "orca"
    sys.exit(launcher.main())
