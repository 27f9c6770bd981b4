from typing import Optional

from PIL import ImageFile

class PixmoraEpsImageFile(ImageFile.ImageFile): ...

def register(*, use_preview: Optional[bool] = ..., dpi: Optional[float] = ...) -> None: ...
