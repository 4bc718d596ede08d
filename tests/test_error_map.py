"""The one error map as callers meet it: each kind of failure a module's logic throws reaches Python as the
exception it stood for before the modules shared the map. And the session's getattr with a default takes only
AttributeError as "missing": a refusal of the host, any other error and an interrupt raised while a member is
read reach the caller."""
import zipfile

import pytest

import orvela.hostlink as hl
from orvela import _automation as com
from orvela import lorebook as L
from orvela import sheetlens as SL

from conftest import HOST_BIN

from hostjobs import job


def _write(path, data):
    path.write_bytes(data)
    return str(path)


def _refused_setting(tmp_path, monkeypatch):
    monkeypatch.setenv("ORVELA_CHAT_TIMEOUT", "0")
    from orvela import thinkwire
    return thinkwire.UniversalKompasAgent(base_url="http://127.0.0.1:1/v1")


def _refused_folder(tmp_path, monkeypatch):
    (tmp_path / "elsewhere").mkdir(mode=0o700)
    (tmp_path / "com").symlink_to(tmp_path / "elsewhere")
    monkeypatch.setenv("ORVELA_COM_DIR", str(tmp_path / "com"))
    return com.LoadTypeLib(str(HOST_BIN / "kAPI5.tlb"))


@pytest.mark.parametrize("call, kind, text", [
    (lambda d, mp: L._parse_help_zip(str(d / "none.zip")), FileNotFoundError, "none.zip"),
    (lambda d, mp: L._parse_help_zip(_write(d / "fake.zip", b"not a zip" * 10)), zipfile.BadZipFile, ""),
    (lambda d, mp: L._parse_gen_py_com_file(_write(d / "bad.py", b"class B(:\n"), "api5"), SyntaxError, ""),
    (_refused_folder, PermissionError, "отклонена: это ссылка, а не папка."),
    (_refused_setting, ValueError, "ORVELA_CHAT_TIMEOUT"),
    (lambda d, mp: SL._normalize_blueprint_image(str(d / "none.png")), FileNotFoundError, "не найден: "),
    (lambda d, mp: SL._normalize_blueprint_image(_write(d / "note.png", b"not a picture")), OSError,
     "Не удалось распознать изображение"),
], ids=["os failure", "module failure", "kind failure", "refused folder", "refused value", "missing picture",
        "not a picture"])
def test_each_kind_reaches_the_caller_as_its_exception(tmp_path, monkeypatch, call, kind, text):
    with pytest.raises(Exception) as got:
        call(tmp_path, monkeypatch)
    assert type(got.value) is kind and text in str(got.value)


class _Dispatch:
    """What the interface query answers: the only value the target class accepts."""


class _Target:
    CLSID = "{00000000-0000-0000-0000-000000000001}"

    def __init__(self, value):
        if not isinstance(value, _Dispatch):
            raise TypeError("не интерфейс")
        self.value = value


def _holder(error):
    class Holder:
        @property
        def _oleobj_(self):
            raise error

        def QueryInterface(self, clsid, iid):
            return _Dispatch()
    return Holder()


@pytest.mark.parametrize("error", [RuntimeError("отказ хоста"), KeyboardInterrupt(), SystemExit(3)])
def test_cast_to_passes_a_failed_member_read_through(error):
    with pytest.raises(type(error)) as e:
        hl.KompasSession().cast_to(_holder(error), _Target)
    assert e.value is error


def test_cast_to_takes_a_missing_member_for_the_object_itself():
    cast = hl.KompasSession().cast_to(_holder(AttributeError("_oleobj_")), _Target)
    assert type(cast) is _Target and type(cast.value) is _Dispatch


def test_host_refusal_of_the_document_type_reaches_the_caller(part):
    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="fail", member="DocumentType", text="Тип документа недоступен")
        try:
            s.get_active_doc3d()
        except Exception as e:  # noqa: BLE001 - the kind is what is asserted
            return type(e).__name__, str(e)
        return None
    kind, text = job(fn)
    assert kind == "com_error" and "Тип документа недоступен" in text
