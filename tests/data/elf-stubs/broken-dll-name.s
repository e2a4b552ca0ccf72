@ A description whose DLL name carries no ordinal: it is reported as
@ unsupported, and the recogniser goes on waiting for a DLL name.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"WidgetBroken"
	.globl	"#<DLL>widgets.dll"
"theImportedSymbol":
"WidgetBroken":
"#<DLL>widgets.dll":
	bx	lr
